#pragma once
// Escaping of outside text (gene, cluster, label and file names) for the JSON texts of the web
// pages, and of a whole JSON text for a JavaScript string literal. Every JSON writer goes through
// these two, so a name holding a quote, a backslash or a control character can neither break the
// page's parser nor inject script.
#include <string>

// The contents of a JSON string literal (without the surrounding quotes): quote, backslash and
// control characters are escaped; U+2028 and U+2029 too, so the text stays valid as JavaScript
// source. Other bytes, UTF-8 sequences included, pass through.
std::string jsonEscape(const std::string& text);

// A JSON text as the contents of a double-quoted JavaScript string literal: line feeds (the JSON
// texts' own line breaks) are dropped, backslashes and both kinds of quotes get a backslash, other
// control characters and U+2028/U+2029 become \u escapes, and "</" becomes "<\/" so that the
// literal can stand inside an HTML script block. Evaluating the literal gives back the JSON text
// without its line feeds.
std::string javaScriptStringEscape(const std::string& text);
