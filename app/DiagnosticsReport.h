// SPDX-License-Identifier: GPL-2.0-or-later
// The plain-text report that support asks for, in English whatever the
// user's language: the date, the system and Qt, the panel's and the driver's
// versions, every device, the synchronisation and buffer settings, the
// drop-out count and every stream plug, in the words the pages use.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class CDiagnosticsReport {
public:
    // Asks the driver through g_Drv now, into records of the report's own:
    // the cache's arrays, which the pages index, stay as they are. A value
    // the driver does not give is reported with the status it gave instead.
    static QString Build();

private:
    void AddLine(const QString& label, const QString& value, int indent = 0);
    void AddUnavailable(const QString& label, std::uint32_t status, int indent = 0);
    void AddEnvironment();
    void AddVersions();
    void AddDevices();
    void AddDevice(std::uint32_t number, std::uint32_t deviceId);
    void AddPlugs(std::uint32_t deviceId);
    void AddChannelCounts();
    void AddSynchronisation();
    void AddBuffers();

    QStringList m_lines;
};
