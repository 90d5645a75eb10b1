// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/MenuBarStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>

namespace {

// Every menu bar makes an overflow button when it is built and gives it the
// style's icon there and then; reading that image asks every image plugin
// installed, loading each, for a button that shows only when the menus do
// not fit. This engine asks the style the first time the icon is used.
class CDeferredStandardIcon final : public QIconEngine {
public:
    CDeferredStandardIcon(QStyle* style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    QIconEngine* clone() const override { return new CDeferredStandardIcon(*this); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }

private:
    const QIcon& Icon()
    {
        if (!m_loaded && m_style != nullptr) {
            m_icon = m_style->standardIcon(m_which);
            m_loaded = true;
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_loaded = false;
};

} // namespace

void CMenuBarStyle::Install()
{
    if (dynamic_cast<CMenuBarStyle*>(QApplication::style()) == nullptr)
        QApplication::setStyle(new CMenuBarStyle);
}

QIcon CMenuBarStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton && qobject_cast<const QMenuBar*>(widget) != nullptr)
        return QIcon(new CDeferredStandardIcon(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
