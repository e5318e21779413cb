#pragma once
// The map panels' compiled-in icons (":/Icons/cameraBt", "optionsBt", "openArrow", "closeArrow").

// Registers the resources of this static library; safe to call any number of times.
void initViewControlResources();
