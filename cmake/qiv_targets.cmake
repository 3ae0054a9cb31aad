# Headers that nearly every translation unit includes; precompiled once per
# target. The project's JSON header is among them: its QString serializer
# instantiates the ordered JSON type, which would otherwise be done again in
# each source (it names no absolute path, so the header stays the same in any
# checkout).
# The core's time, code enumeration and error headers are in nine of ten
# sources: a code enumeration's lookups weigh every equality operator of Qt's
# in reach when they are read, about half a second of each unit's parse.
set(QIV_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QList> <QHash> <QMap> <QObject> <QDateTime> <QVariant>
  <nlohmann/json.hpp> <optional> <vector> <memory> <functional> <QCoro/QCoroTask> <core/utils/json.h>
  <core/utils/date_time.h> <core/utils/code_enum.h> <core/errors/app_exception.h>)
# What the widget layers add: the widgets, layouts and painting most of their
# sources include, and awaiting a signal.
set(QIV_WIDGET_PCH_HEADERS
  <QWidget> <QDialog> <QLabel> <QAbstractButton> <QPushButton> <QLineEdit> <QVBoxLayout> <QHBoxLayout>
  <QScrollArea> <QPainter> <QImage> <QEvent> <QPointer> <QTimer> <QCoro/QCoroSignal>)
# The store's table layer, which four of five sources of the data layer and of
# the store's tests include (the table declarations' templates, the database
# and its connection) with the member records most of them read.
set(QIV_STORE_PCH_HEADERS
  <data/local/table.h> <data/local/connection.h> <data/local/database.h> <core/utils/app_logger.h>
  <core/utils/value_watch.h> <domain/entities/clinic_member.h> <data/session/clinic_session.h>)
# What the screens add, each header in at least half of the screen layer's
# sources: the Qt widgets, events and models beyond the widget layers' own,
# the theme, icons and shared controls, and the records most screens show.
set(QIV_SCREEN_PCH_HEADERS
  <QIcon> <QColor> <QLocale> <QPixmap> <QFont> <QSet> <QPalette> <QMargins> <QSize> <QRect> <QMouseEvent>
  <QStackedWidget> <QRegularExpression> <QStyle> <QSlider> <QAbstractItemModel> <QStyleOption> <QTabBar>
  <QValidator> <QTabWidget> <QPainterPath> <QUuid> <QAbstractItemView> <QListView> <QStyledItemDelegate>
  <QMenu> <QComboBox> <QCheckBox> <QFrame> <QScrollBar> <QApplication> <QGridLayout> <QToolButton>
  <core/utils/detached_task.h> <core/utils/text_helpers.h> <core/utils/app_date.h> <core/utils/money.h>
  <core/utils/value_watch.h> <core/utils/app_logger.h> <core/utils/signal_or_gone.h> <core/utils/digits.h>
  <uikit/icons/app_icon.h> <uikit/theme/orvane_colors.h> <uikit/theme/orvane_text.h> <uikit/theme/glass_theme.h>
  <uikit/theme/text_scaler.h> <uikit/theme/orvane_theme.h> <uikit/theme/orvane_theme_x.h>
  <uikit/components/orvane_button.h> <uikit/components/themed_label.h> <uikit/components/spinner.h>
  <uikit/components/dialog_end.h> <uikit/feedback/app_notice.h> <uikit/feedback/app_error.h>
  <uikit/router/router.h> <uikit/router/router_view.h> <domain/charting/tooth_numbering.h>
  <domain/access/capability_map.h> <domain/access/permission_catalog.h> <domain/entities/clinic_member.h>
  <domain/entities/patient.h> <domain/entities/follow_up_channels.h> <domain/entities/appointment.h>
  <domain/entities/ledger_entry.h> <domain/patients/file_numbers.h>)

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

# Qt's code generation only for a program whose own sources declare a
# meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE): for any other, its step costs
# a start of the generator, the compiler's run for its predefined macros and a
# compile of an empty unit, about half a second of processor time for each of
# the hundred-odd test and benchmark programs. The sources are read when the
# build is configured: a file of such a program that gains the first
# meta-object of its program needs `cmake --preset <preset>` again (a new
# file re-configures by itself). Call before qiv_unity_batches, which reads
# the setting.
function(qiv_moc_when_declared target)
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    # The generator also reads the header beside each source.
    string(REGEX REPLACE "\\.cpp$" ".h" header ${src})
    foreach(file IN ITEMS ${src} ${header})
      if(file MATCHES "\\.(cpp|h)$" AND EXISTS ${file})
        file(STRINGS ${file} declared REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_NAMESPACE_EXPORT)([^a-zA-Z0-9_]|$)")
        if(declared)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# A library made of every source under the given folders. New files join by
# being added to a folder; re-globbing happens at build time.
# WIDGETS: a layer of screens, whose precompiled header holds the widget headers.
function(qiv_add_library name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DIRS" ${ARGN})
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
  if(QIV_DIRECT_CALLS)
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
  qiv_track_sources(${name} "${sources}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_WIDGETS)
    target_precompile_headers(${name} PRIVATE ${QIV_PCH_HEADERS} ${QIV_WIDGET_PCH_HEADERS})
  else()
    target_precompile_headers(${name} PRIVATE ${QIV_PCH_HEADERS})
  endif()
endfunction()

# Compiles a target's .cpp files in batches: one generated unit per batch of
# at most BATCH_SIZE files of one group, which includes each of them. A group
# is a folder's files; a folder of fewer than FOLD_BELOW files joins the group
# of the other small folders beside it (one per parent folder), so that a few
# files do not pay a unit's own cost alone (a group of one file compiles it
# alone). A group's files are shared out over its batches by their text. A
# group of small files takes fewer batches, of up to twice BATCH_SIZE files,
# as long as each holds less than BATCH_BYTES of source text: a unit costs a
# few seconds of its own (its headers, the templates it instantiates and the
# inline functions it emits again) and then about a second per 10 kB, so a
# batch stays under the 30 s or so of the largest batches of screens or app
# tests, and splitting it costs more than it saves. The sizes are read when
# the build is configured. CMake's own unity files name the sources by absolute
# path, which enters the compile cache's hash; these name them relative to
# BASE, an include directory of the target, so a checkout in another folder
# compiles the same text. A failure still names the file and line it is in.
# Files with SKIP_UNITY_BUILD_INCLUSION set, generated files and files outside
# BASE, files with compile definitions or options of their own, and files that
# include their own code generator output
# ("<name>.moc", which the generator finds only in sources it compiles)
# compile on their own. New files join by being added to a folder. Before the
# batches compile, qiv_unity_name_check (when the build has it) fails the build
# if two files of one group define one name at file level: in one unit, two
# helpers of one name could quietly become overloads of each other. With
# NO_USING_DIRECTIVES it also refuses a `using namespace` outside functions that
# would reach the group's other files. The check orders the batches without
# being one of their inputs, so an edited file recompiles its own batch only.
function(qiv_unity_batches target)
  cmake_parse_arguments(ARG "NO_USING_DIRECTIVES" "BASE;BATCH_SIZE;BATCH_BYTES;FOLD_BELOW" "SOURCES" ${ARGN})
  # Configured with -DCMAKE_UNITY_BUILD=OFF, every file compiles on its own:
  # the way to find a file that leans on what a neighbour of its batch includes.
  if(DEFINED CMAKE_UNITY_BUILD AND NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  if(NOT ARG_BATCH_SIZE)
    set(ARG_BATCH_SIZE ${QIV_UNITY_BATCH_SIZE})
  endif()
  if(NOT ARG_BATCH_BYTES)
    set(ARG_BATCH_BYTES ${QIV_UNITY_BATCH_BYTES})
  endif()
  if(NOT DEFINED ARG_FOLD_BELOW)
    set(ARG_FOLD_BELOW ${QIV_UNITY_FOLD_BELOW})
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  get_target_property(automoc ${target} AUTOMOC)
  set(head "// Generated by the build: a batch of ${target}'s sources compiled as one unit.\n")
  # The batchable files, folder by folder.
  set(folders "")
  foreach(src IN LISTS ARG_SOURCES)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${src} GENERATED)
    get_source_file_property(definitions ${src} COMPILE_DEFINITIONS)
    get_source_file_property(options ${src} COMPILE_OPTIONS)
    file(RELATIVE_PATH rel ${ARG_BASE} ${src})
    if(skip OR generated OR definitions OR options OR rel MATCHES "^\\.\\./")
      continue()
    endif()
    file(STRINGS ${src} moc_include REGEX "^#include \"[^\"]*\\.moc\"")
    if(moc_include)
      continue()
    endif()
    get_filename_component(folder ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "in_${folder}" key)
    if(NOT DEFINED files_${key})
      list(APPEND folders ${key})
      set(folder_${key} "${folder}")
    endif()
    list(APPEND files_${key} ${src})
  endforeach()
  # A folder of fewer than FOLD_BELOW files shares its batches with the other
  # small folders beside it: alone, each would be a unit of its own for a few
  # files, paying a unit's own cost each time. Their files are then held to
  # distinct names as one folder's are.
  set(groups "")
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} n)
    set(group ${key})
    if(n LESS ARG_FOLD_BELOW)
      get_filename_component(parent "${folder_${key}}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "in_${parent}/small_folders" group)
    endif()
    if(NOT DEFINED files_${group}_grouped)
      list(APPEND groups ${group})
      set(files_${group}_grouped "")
    endif()
    list(APPEND files_${group}_grouped ${files_${key}})
  endforeach()
  set(units "")
  set(batched "")
  set(check_arguments "")
  foreach(key IN LISTS groups)
    set(files_${key} ${files_${key}_grouped})
    list(LENGTH files_${key} n)
    if(n LESS 2)
      continue()
    endif()
    list(APPEND check_arguments --group ${key} ${files_${key}})
    math(EXPR batches "(${n} + ${ARG_BATCH_SIZE} - 1) / ${ARG_BATCH_SIZE}")
    set(text 0)
    set(sizes "")
    foreach(src IN LISTS files_${key})
      file(SIZE ${src} size)
      math(EXPR text "${text} + ${size}")
      list(APPEND sizes ${size})
    endforeach()
    math(EXPR by_text "(${text} + ${ARG_BATCH_BYTES} - 1) / ${ARG_BATCH_BYTES}")
    math(EXPR fewest "(${n} + 2 * ${ARG_BATCH_SIZE} - 1) / (2 * ${ARG_BATCH_SIZE})")
    if(by_text LESS fewest)
      set(by_text ${fewest})
    endif()
    if(by_text LESS batches)
      set(batches ${by_text})
    endif()
    # A folder's files are shared out by their text, not by their count, so
    # that three large files do not make one batch twice as slow as the others
    # (the build's slowest step): batch b takes the files whose middle lies
    # within the first b shares of the folder's text, at least one, and leaves
    # one for each batch after it.
    set(taken 0)
    set(before 0)
    foreach(b RANGE 1 ${batches})
      math(EXPR share_end "${text} * ${b} / ${batches}")
      math(EXPR upto "${n} - ${batches} + ${b}")
      set(batch "${head}")
      set(in_batch 0)
      while(taken LESS upto)
        list(GET sizes ${taken} size)
        math(EXPR middle "${before} + ${size} / 2")
        if(in_batch GREATER 0 AND b LESS batches AND middle GREATER share_end)
          break()
        endif()
        math(EXPR before "${before} + ${size}")
        math(EXPR in_batch "${in_batch} + 1")
        list(GET files_${key} ${taken} src)
        file(RELATIVE_PATH rel ${ARG_BASE} ${src})
        string(APPEND batch "#include \"${rel}\"\n")
        # The meta-object code of the file's own header compiles here, where
        # the header is parsed already: the build's code generation writes it
        # for this include instead of into the target's one unit of every
        # header's generated code, which would parse each header again.
        if(automoc)
          string(REGEX REPLACE "\\.cpp$" ".h" header ${src})
          if(EXISTS ${header})
            file(STRINGS ${header} moc_macro REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_NAMESPACE_EXPORT)([^a-zA-Z0-9_]|$)")
            if(moc_macro)
              string(REGEX REPLACE "([^/]+)\\.cpp$" "moc_\\1.cpp" moc_rel ${rel})
              string(APPEND batch "#include \"${moc_rel}\"\n")
            endif()
          endif()
        endif()
        set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
        list(APPEND batched ${src})
        math(EXPR taken "${taken} + 1")
      endwhile()
      string(REGEX REPLACE "^in_" "" name "${key}")
      file(CONFIGURE OUTPUT ${dir}/${name}_${b}.cpp CONTENT "${batch}" @ONLY)
      list(APPEND units ${dir}/${name}_${b}.cpp)
    endforeach()
  endforeach()
  target_sources(${target} PRIVATE ${units})
  if(TARGET qiv_unity_name_check AND units)
    set(options "")
    if(ARG_NO_USING_DIRECTIVES)
      set(options --no-using-directives)
    endif()
    set(stamp ${dir}/names_checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND qiv_unity_name_check ${options} ${check_arguments}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS qiv_unity_name_check ${batched}
      COMMENT "Checking that ${target}'s batched sources define each file-level name once in their folder"
      VERBATIM)
    add_custom_target(${target}_name_check DEPENDS ${stamp})
    add_dependencies(${target} ${target}_name_check)
  endif()
endfunction()
