# Headers that nearly every translation unit includes; precompiled once per target.
set(QIV_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QList> <QHash> <QMap> <QObject> <QDateTime> <QVariant>
  <nlohmann/json.hpp> <optional> <vector> <memory> <functional>)

# Qt's code generation reruns only when one of the files it saw last time, or
# a list file of the calling folder, changes; a header that is new to a globbed
# folder is neither, and its Q_OBJECT class would link without its meta-object
# code. This list file changes exactly when the target's files do. A macro, so
# that the include counts for the calling folder.
macro(qiv_track_sources name sources)
  set(_qiv_source_list ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.cmake)
  string(REPLACE ";" "\n# " _qiv_listed "${sources}")
  file(CONFIGURE OUTPUT ${_qiv_source_list} CONTENT "# ${_qiv_listed}\n")
  include(${_qiv_source_list})
endmacro()

# A library made of every source under the given folders. New files join by
# being added to a folder; re-globbing happens at build time.
function(qiv_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  qiv_track_sources(${name} "${sources}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_precompile_headers(${name} PRIVATE ${QIV_PCH_HEADERS})
endfunction()
