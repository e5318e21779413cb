#pragma once
// The resources every web page shares: the JavaScript libraries (":/jslibs/"), the shared page
// scripts and styles (":/jstools/") and the web controls' pages (":/html_ui_elements/").

// Registers them (this library is static, so its resources need an explicit start); safe to call
// again. Every web-page host calls it before it loads its page.
void initWebResources();
