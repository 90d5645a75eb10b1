// SPDX-License-Identifier: GPL-2.0-or-later
// Which session manager runs, and the rules file written for it under the
// user's configuration folder. The service never restarts the session
// manager: the file takes effect when it next starts.
#pragma once

#include "usbd/SessionRules.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace usbd {

enum class ESessionManager { Unknown, WirePlumber04, WirePlumber05 };

// The version of the session manager from the properties PipeWire's registry
// reports of its client: WirePlumber names itself in application.name; 0.5
// adds wireplumber.daemon and wireplumber.profile, which 0.4 never sets; an
// application.version, where one is given, decides. Unknown for any other
// client and for versions whose rules format is not known here.
ESessionManager DetectSessionManager(const std::map<std::string, std::string>& clientProperties);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config; nothing when neither gives an absolute path.
// Either argument may be null.
std::optional<std::string> UserConfigHome(const char* xdgConfigHome, const char* home);

// The path of our rules file for `version` under `configHome`; empty for Unknown.
std::string SessionRulesPath(ESessionManager version, const std::string& configHome);

// Writes the rules for `version` atomically, creating missing folders with
// mode 0700, and removes our file for the other version so that a session
// manager upgraded or downgraded never reads stale rules. False with errno
// set when anything fails (EINVAL for Unknown: the caller decides what an
// unknown session manager gets); a failed write leaves the old file as it was.
[[nodiscard]] bool WriteSessionRules(ESessionManager version, const std::string& configHome,
                                     const std::vector<SSessionDevice>& devices);

} // namespace usbd
