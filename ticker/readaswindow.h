#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

// Has assistive software read the widgets of class Window as windows with
// their caption; a plain widget would be a filler. Installed once.
template <typename Window>
void readAsWindow()
{
#if QT_CONFIG(accessibility)
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &className, QObject *object) -> QAccessibleInterface * {
            if (object && object->isWidgetType() && className == QLatin1String(Window::staticMetaObject.className()))
                return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
#endif
}
