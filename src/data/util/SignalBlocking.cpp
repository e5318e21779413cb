/*
 * Ends a signal block through a pointer to the object's pointer, so the object is looked up only
 * when the guard fires.
 */
#include "data/util/SignalBlocking.h"

#include <QObject>

void unblockSignals(QObject** holder)
{
    if (holder && *holder)
        (*holder)->blockSignals(false);
}
