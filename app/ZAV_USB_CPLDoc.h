// The document of the single-document window. The panel keeps no data of its
// own, so a document holds nothing and reads and writes nothing.
#pragma once

#include <QString>

class CZAV_USB_CPLDoc {
public:
    bool OnNewDocument() { return true; }
    bool OnOpenDocument(const QString&) { return true; }
};
