// SPDX-License-Identifier: GPL-2.0-or-later
// The number of descriptors a process may hold open.
#pragma once

namespace plat {

// Raises the soft limit on open descriptors to the hard limit. Programs
// that hold a socket per client (and a toolkit with its own wake-up pipes)
// start with it, so that a low default soft limit does not end them or turn
// clients away; the hard limit stays the operator's bound. Leaves the limit
// as it is when the system refuses. Call once at start, before threads.
void RaiseDescriptorLimit();

} // namespace plat
