/*
 * Stores what a loader is given; neither pointer is followed or freed here.
 */
#include "data/ui/PluginLoaderBase.h"

PluginLoaderBase::PluginLoaderBase(WQM_DataManager** holder, WQM_UiInterface* callback,
                                   const QString& name)
    : m_holder(holder), m_callback(callback), m_actionName(name)
{
}

PluginLoaderBase::~PluginLoaderBase() = default;
