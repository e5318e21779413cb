#pragma once
// The panel library's compiled-in resources (the expander arrows under ":/Icons/").

// Registers the resources of this static library; safe to call any number of times.
void initPanelResources();
