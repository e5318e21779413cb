#pragma once
// The application library's compiled-in resources: the icons and start-up picture under
// ":/Icons/" and the About page and logos under ":/About/".

// Registers the resources of this static library; safe to call any number of times.
void initAppResources();
