# The JavaScript libraries of the web pages. npm installs them into resources/node_modules, pinned
# by resources/package-lock.json (scripts/install-deps.sh runs `npm ci`); the build copies the
# files the pages load into <build>/resources/jslibs and compiles them in under ":/jslibs/", so no
# page fetches anything at run time.

set(VELTRANO_NODE_MODULES "${PROJECT_SOURCE_DIR}/resources/node_modules")

# <file under node_modules>|<name under :/jslibs/>. noUiSlider stays at 14.5: later versions ignore
# a mouse press whose event has no `buttons`, and QtWebKit's mouse events have none.
set(VELTRANO_JSLIBS
  "d3/build/d3.js|d3.v4.js"
  "d3-scale-chromatic/dist/d3-scale-chromatic.js|d3-scale-chromatic.js"
  "d3-hsv/build/d3-hsv.js|d3-hsv.js"
  "d3-context-menu/js/d3-context-menu.js|d3-context-menu.js"
  "d3-context-menu/css/d3-context-menu.css|d3-context-menu.css"
  "material-design-lite/material.min.js|material.min.js"
  "material-design-lite/material.min.css|material.min.css"
  "nouislider/distribute/nouislider.min.js|nouislider.min.js"
  "nouislider/distribute/nouislider.css|nouislider.css"
  "wnumb/wNumb.min.js|wNumb.min.js"
  "material-icons/iconfont/filled.css|material-icons.css"
  "material-icons/iconfont/material-icons.woff2|material-icons.woff2"
  "material-icons/iconfont/material-icons.woff|material-icons.woff")

# clusterfck ships only CommonJS modules (its dist file lacks the clustering code): wrap them into
# one script that defines the global `clusterfck` for the pages. Rewritten only when it changes.
function(veltrano_wrap_clusterfck output)
  set(lib "${VELTRANO_NODE_MODULES}/clusterfck/lib")
  set(script "// clusterfck, wrapped for the pages.\n(function () {\n")
  string(APPEND script "var modules = {}, cache = {};\n")
  string(APPEND script "function require(name) {\n")
  string(APPEND script "    if (!cache[name]) {\n")
  string(APPEND script "        var module = { exports: {} };\n")
  string(APPEND script "        cache[name] = module;\n")
  string(APPEND script "        modules[name](module, module.exports, require);\n")
  string(APPEND script "    }\n    return cache[name].exports;\n}\n")
  foreach(name distance hcluster kmeans clusterfck)
    if(NOT EXISTS "${lib}/${name}.js")
      message(FATAL_ERROR "resources/node_modules/clusterfck/lib/${name}.js is missing. "
                          "Run scripts/install-deps.sh (it runs `npm ci` in resources/).")
    endif()
    file(READ "${lib}/${name}.js" body)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lib}/${name}.js")
    string(APPEND script "modules[\"./${name}\"] = function (module, exports, require) {\n${body}\n};\n")
  endforeach()
  string(APPEND script "window.clusterfck = require(\"./clusterfck\");\n})();\n")
  file(WRITE "${output}.new" "${script}")
  configure_file("${output}.new" "${output}" COPYONLY)
endfunction()

# veltrano_add_jslibs(<target>): copies the libraries and adds their resource file to the target.
# The copies are remade whenever a file under node_modules changes (configure_file tracks them).
function(veltrano_add_jslibs target)
  set(out "${PROJECT_BINARY_DIR}/resources/jslibs")
  set(entries "")
  foreach(lib ${VELTRANO_JSLIBS})
    string(REPLACE "|" ";" parts "${lib}")
    list(GET parts 0 source)
    list(GET parts 1 name)
    if(NOT EXISTS "${VELTRANO_NODE_MODULES}/${source}")
      message(FATAL_ERROR "The JavaScript library file resources/node_modules/${source} is missing. "
                          "Run scripts/install-deps.sh (it runs `npm ci` in resources/).")
    endif()
    configure_file("${VELTRANO_NODE_MODULES}/${source}" "${out}/${name}" COPYONLY)
    string(APPEND entries "    <file>${name}</file>\n")
  endforeach()
  veltrano_wrap_clusterfck("${out}/clusterfck-0.1.js")
  string(APPEND entries "    <file>clusterfck-0.1.js</file>\n")
  file(CONFIGURE OUTPUT "${out}/jslibs.qrc"
    CONTENT "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/jslibs\">\n${entries}</qresource>\n</RCC>\n")
  target_sources(${target} PRIVATE "${out}/jslibs.qrc")
endfunction()
