// SPDX-License-Identifier: GPL-2.0-or-later
// The document of the single-document window. The panel keeps no data of its
// own, so a document holds nothing and reads and writes nothing: opening
// reads no byte, and saving leaves an empty file.
#pragma once

#include <QFile>
#include <QString>

class CZAV_USB_CPLDoc {
public:
    bool OnNewDocument() { return true; }
    bool OnOpenDocument(const QString&) { return true; }
    // False when the file cannot be written.
    bool OnSaveDocument(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
};
