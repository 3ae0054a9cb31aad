# Headers that nearly every translation unit includes; precompiled once per target.
set(QIV_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QList> <QHash> <QMap> <QObject> <QDateTime> <QVariant>
  <nlohmann/json.hpp> <optional> <vector> <memory> <functional>)

# Qt's code generation reruns only when one of the files it read last time
# changes. A header that is new to a globbed folder is not one of them, and
# its Q_OBJECT class would link without its meta-object code. So whenever a
# target's file list changes, its generation step is made to run again. A
# macro, so that the paths are those of the calling folder.
macro(qiv_track_sources name sources)
  set(_qiv_source_list ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  string(REPLACE ";" "\n" _qiv_listed "${sources}")
  set(_qiv_listed_before "")
  if(EXISTS ${_qiv_source_list})
    file(READ ${_qiv_source_list} _qiv_listed_before)
  endif()
  if(NOT _qiv_listed_before STREQUAL _qiv_listed)
    file(WRITE ${_qiv_source_list} "${_qiv_listed}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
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
  add_library(${name} SHARED ${sources})
  # A layer links only what it declares: an undefined symbol fails here, not
  # in whichever program happens to link the layer above. (Sanitizer runtimes
  # are linked into programs only, so the check is left to the plain builds.)
  if(NOT QIV_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  qiv_track_sources(${name} "${sources}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_precompile_headers(${name} PRIVATE ${QIV_PCH_HEADERS})
endfunction()
