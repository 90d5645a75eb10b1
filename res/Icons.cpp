// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/Icons.h"

#include "res/FindById.h"
#include "res/resource.h"

#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QString>

#include <algorithm>
#include <cmath>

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

// Side lengths in pixels that the build renders from each drawing. The page
// icons show at 16 logical pixels, so at scales 1, 1.5 and 2; the
// application icon goes to the window system and the notification area,
// which ask for the common icon sizes.
constexpr int kPageSides[] = {16, 24, 32};
constexpr int kAppSides[] = {16, 22, 24, 32, 64, 128};

struct IconEntry {
    int id;
    const char* name; // res/icons/<name>.svg, rendered to <name>-<side>.rgba
    const int* sides;
    std::size_t sideCount;
};

constexpr IconEntry kIcons[] = {
    {IDR_MAINFRAME, "interface", kAppSides, std::size(kAppSides)},
    {IDI_PAGE, "page", kPageSides, std::size(kPageSides)},
    {IDI_DEVICES, "devices", kPageSides, std::size(kPageSides)},
    {IDI_SETTINGS, "settings", kPageSides, std::size(kPageSides)},
    {IDI_CHANNELS, "channels", kPageSides, std::size(kPageSides)},
    {IDI_STREAMS, "streams", kPageSides, std::size(kPageSides)},
    {IDI_SYNC, "sync", kPageSides, std::size(kPageSides)},
};

// Draws one of our icons from its pixels at the sizes the build rendered, and
// from the drawing itself at any other size. Nothing is read before it is
// drawn, and the SVG module is loaded only when a size needs the drawing.
class CResIconEngine final : public QIconEngine {
public:
    explicit CResIconEngine(const IconEntry& entry) : m_entry(entry) {}

    QIconEngine* clone() const override { return new CResIconEngine(*this); }
    QString key() const override { return QStringLiteral("merlox-res"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (std::size_t i = 0; i < m_entry.sideCount; ++i)
            sizes.append(QSize(m_entry.sides[i], m_entry.sides[i]));
        return sizes;
    }

    // The drawings are square and scale to any size.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    // `size` is in device pixels.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = std::min(size.width(), size.height());
        QPixmap pixmap = Rendered(side);
        if (pixmap.isNull())
            return Drawing().pixmap(QSize(side, side), 1.0, mode, state);
        if (mode == QIcon::Normal)
            return pixmap;
        // The disabled and selected looks are the style's, as for any pixmap icon.
        return QIcon(pixmap).pixmap(QSize(side, side), 1.0, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        const int side = static_cast<int>(std::lround(std::min(rect.width(), rect.height()) * scale));
        QPixmap drawn = pixmap(QSize(side, side), mode, state);
        drawn.setDevicePixelRatio(scale);
        const QSize logical = drawn.deviceIndependentSize().toSize();
        QRect target(QPoint(), logical);
        target.moveCenter(rect.center());
        painter->drawPixmap(target, drawn);
    }

private:
    // The build's pixels at exactly `side` pixels, or a null pixmap. Only the
    // last one read is kept: an icon is drawn at one size again and again
    // (the tree, the notification area), while the window system takes each
    // size once.
    QPixmap Rendered(int side)
    {
        if (side == m_renderedSide)
            return m_rendered;
        if (std::find(m_entry.sides, m_entry.sides + m_entry.sideCount, side) == m_entry.sides + m_entry.sideCount)
            return {};
        const QResource pixels(QStringLiteral(":/res/icons/%1-%2.rgba").arg(QLatin1String(m_entry.name)).arg(side));
        const qint64 rowBytes = static_cast<qint64>(side) * 4;
        if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression
            || pixels.size() != rowBytes * side)
            return {};
        // Wraps the resource's own bytes; the pixmap takes a copy.
        const QImage image(pixels.data(), side, side, static_cast<qsizetype>(rowBytes),
                           QImage::Format_RGBA8888_Premultiplied);
        m_rendered = QPixmap::fromImage(image);
        m_renderedSide = side;
        return m_rendered;
    }

    const QIcon& Drawing()
    {
        if (m_drawing.isNull())
            m_drawing = QIcon(QStringLiteral(":/res/icons/%1.svg").arg(QLatin1String(m_entry.name)));
        return m_drawing;
    }

    IconEntry m_entry;
    int m_renderedSide = 0;
    QPixmap m_rendered;
    QIcon m_drawing;
};

} // namespace

QIcon LoadResIcon(unsigned id)
{
    RegisterIconResources();
    const IconEntry* entry = FindById(kIcons, id);
    return entry ? QIcon(new CResIconEngine(*entry)) : QIcon();
}
