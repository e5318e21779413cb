#pragma once
// A loader with its own open dialog. It may replace the data manager its caller holds: it keeps a
// pointer to the caller's data-manager pointer, and the callback interface a new manager gets.
#include <QObject>
#include <QString>

class WQM_DataManager;
class WQM_UiInterface;

class PluginLoaderBase : public QObject
{
    Q_OBJECT
public:
    // Either pointer may be null: no caller holds a manager, nobody listens.
    PluginLoaderBase(WQM_DataManager** holder, WQM_UiInterface* callback, const QString& name);
    ~PluginLoaderBase() override;

    const QString& actionName() const { return m_actionName; }

public slots:
    // Asks the user for the files and options, then loads them.
    virtual void open() = 0;

protected:
    WQM_DataManager** m_holder = nullptr;
    WQM_UiInterface* m_callback = nullptr;
    QString m_actionName;
};
