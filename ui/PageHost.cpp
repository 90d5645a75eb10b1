// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/PageHost.h"

namespace {
CPageHost* s_activeHost = nullptr; // user-interface thread only
}

CPageHost* CPageHost::Active()
{
    return s_activeHost;
}

void CPageHost::SetActive(CPageHost* host)
{
    s_activeHost = host;
}
