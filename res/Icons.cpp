#include "res/Icons.h"

#include "res/FindById.h"
#include "res/resource.h"

#include <QString>

// The resource file lives in a static library: nothing references its data
// directly, so register it explicitly before the first lookup.
static void RegisterIconResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace {

struct IconEntry {
    int id;
    const char* path;
};

constexpr IconEntry kIcons[] = {
    {IDR_MAINFRAME, ":/res/icons/interface.svg"},
    {IDI_PAGE, ":/res/icons/page.svg"},
    {IDI_DEVICES, ":/res/icons/devices.svg"},
    {IDI_SETTINGS, ":/res/icons/settings.svg"},
    {IDI_CHANNELS, ":/res/icons/channels.svg"},
    {IDI_STREAMS, ":/res/icons/streams.svg"},
    {IDI_SYNC, ":/res/icons/sync.svg"},
};

} // namespace

QIcon LoadResIcon(unsigned id)
{
    RegisterIconResources();
    const IconEntry* entry = FindById(kIcons, id);
    return entry ? QIcon(QString::fromLatin1(entry->path)) : QIcon();
}
