#pragma once
// Plot docks on a real OpenGL map under Xvfb, driven like a user's session: a callback interface
// that passes the core's announcements to the docks the way the main window's hub does, and the
// mouse gestures of a map.
#include "DockAnnouncements.h"
#include "RecordingUiInterface.h"

#include "views/map/UI_ScatterplotWidget.h"
#include "views/plot/UI_2DMarkerPlotWidget.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>

#include <vector>

namespace plotfixture {

// Records every announcement and hands it to each dock, in order, synchronously.
class PlotHub : public RecordingUiInterface
{
public:
    PlotHub()
    {
        onCall = [this](const UiCall& recorded) {
            // The record lives in `calls`, which the docks' own announcements may reallocate.
            const UiOp op = recorded.op;
            void* object = const_cast<void*>(recorded.object);
            const std::vector<UI_2DMarkerPlotWidget*> listeners = docks;
            for (UI_2DMarkerPlotWidget* dock : listeners)
                dockannouncements::forwardToDock(*dock, op, object);
        };
    }

    std::vector<UI_2DMarkerPlotWidget*> docks;
};

// The widget position of a point of the map's unit square (x right, y up) in the centred
// square the renderer draws into.
inline QPoint mapPosition(const UI_ScatterplotWidget* map, double ux, double uy)
{
    const int side = std::min(map->width(), map->height());
    const int left = (map->width() - side) / 2;
    const int bottom = (map->height() - side) / 2;
    return QPoint(left + int(ux * side + 0.5), map->height() - (bottom + int(uy * side + 0.5)));
}

inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Press, two moves, release: a rectangle selection from `from` to `to`.
inline void drag(QWidget* widget, QPoint from, QPoint to,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
}

} // namespace plotfixture
