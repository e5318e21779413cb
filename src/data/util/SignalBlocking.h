#pragma once
class QObject;

// Scope-guard action that switches a blocked object's signals back on, e.g.
//   QObject* blocked = widget; widget->blockSignals(true);
//   std::unique_ptr<QObject*, void (*)(QObject**)> guard(&blocked, unblockSignals);
// Does nothing when the holder or the object it holds is null.
void unblockSignals(QObject** holder);
