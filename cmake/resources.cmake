# The faces the app ships, fetched by scripts/setup.sh into a cache and embedded
# into the app as ":/fonts/<file name>".
set(QIV_FONT_CACHE "$ENV{QIV_FONT_CACHE}")
if(NOT QIV_FONT_CACHE)
  set(QIV_FONT_CACHE "${PROJECT_SOURCE_DIR}/third_party_cache/fonts")
endif()
file(GLOB_RECURSE qiv_font_files "${QIV_FONT_CACHE}/*.ttf" "${QIV_FONT_CACHE}/*.woff2")
if(NOT qiv_font_files)
  message(FATAL_ERROR "No fonts in ${QIV_FONT_CACHE}: run scripts/setup.sh first.")
endif()
foreach(f IN LISTS qiv_font_files)
  get_filename_component(n "${f}" NAME)
  set_source_files_properties("${f}" PROPERTIES QT_RESOURCE_ALIAS "${n}")
endforeach()
qt_add_resources(qiv_uikit "qiv_fonts" PREFIX "/fonts" FILES ${qiv_font_files})

# The English and Persian texts, embedded as ":/l10n/app_<language>.json", and
# the header of their keys generated from them (see l10n_keys.cmake).
set(QIV_L10N_DIR "${PROJECT_SOURCE_DIR}/src/l10n")
set(QIV_L10N_GEN_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_command(
  OUTPUT "${QIV_L10N_GEN_DIR}/l10n/l10n_keys.h"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QIV_L10N_GEN_DIR}/l10n"
  COMMAND ${CMAKE_COMMAND} -DEN=${QIV_L10N_DIR}/app_en.json -DFA=${QIV_L10N_DIR}/app_fa.json
          -DOUT=${QIV_L10N_GEN_DIR}/l10n/l10n_keys.h -P ${PROJECT_SOURCE_DIR}/cmake/l10n_keys.cmake
  DEPENDS "${QIV_L10N_DIR}/app_en.json" "${QIV_L10N_DIR}/app_fa.json" "${PROJECT_SOURCE_DIR}/cmake/l10n_keys.cmake"
  COMMENT "Checking the text keys of both languages")
target_sources(qiv_l10n PRIVATE "${QIV_L10N_GEN_DIR}/l10n/l10n_keys.h")
target_include_directories(qiv_l10n PUBLIC "${QIV_L10N_GEN_DIR}")
qt_add_resources(qiv_l10n "qiv_l10n" PREFIX "/l10n" BASE "${QIV_L10N_DIR}"
  FILES "${QIV_L10N_DIR}/app_en.json" "${QIV_L10N_DIR}/app_fa.json")

# The public roots the app trusts besides the platform's, embedded as
# ":/tls/isrg_root_x1.pem" and ":/tls/isrg_root_x2.pem".
qt_add_resources(qiv_backend "qiv_tls" PREFIX "/tls" BASE "${PROJECT_SOURCE_DIR}/src/backend/tls"
  FILES "${PROJECT_SOURCE_DIR}/src/backend/tls/isrg_root_x1.pem" "${PROJECT_SOURCE_DIR}/src/backend/tls/isrg_root_x2.pem")

# The forms every clinic starts with, embedded as ":/forms/form_library.json".
qt_add_resources(qiv_domain "qiv_forms" PREFIX "/forms" BASE "${PROJECT_SOURCE_DIR}/src/domain/forms"
  FILES "${PROJECT_SOURCE_DIR}/src/domain/forms/form_library.json")

# The wrap-up catalog (visit profiles, quick outcomes, care lines, vocabulary),
# embedded as ":/wrapup_catalog/<name>.json".
set(QIV_WRAPUP_CATALOG_DIR "${PROJECT_SOURCE_DIR}/src/domain/wrapup/catalog")
qt_add_resources(qiv_domain "qiv_wrapup_catalog" PREFIX "/wrapup_catalog" BASE "${QIV_WRAPUP_CATALOG_DIR}"
  FILES "${QIV_WRAPUP_CATALOG_DIR}/care.json" "${QIV_WRAPUP_CATALOG_DIR}/language.json"
        "${QIV_WRAPUP_CATALOG_DIR}/profiles.json" "${QIV_WRAPUP_CATALOG_DIR}/vocabulary.json")

# The interview catalog (seven core files and two page books), embedded as
# ":/assets/interview_catalog/<id>.json" and ":/assets/interview_pages/<id>.json".
set(QIV_INTERVIEW_CATALOG_DIR "${PROJECT_SOURCE_DIR}/src/domain/interview/catalog")
file(GLOB qiv_interview_catalog_files CONFIGURE_DEPENDS "${QIV_INTERVIEW_CATALOG_DIR}/interview_catalog/*.json"
     "${QIV_INTERVIEW_CATALOG_DIR}/interview_pages/*.json")
qt_add_resources(qiv_domain "qiv_interview_catalog" PREFIX "/assets" BASE "${QIV_INTERVIEW_CATALOG_DIR}"
  FILES ${qiv_interview_catalog_files})

# The follow-up cadence (which days after a follow-up's anchor the clinic
# contacts the patient), embedded as ":/assets/follow_up_catalog/rules.json".
qt_add_resources(qiv_domain "qiv_follow_up_catalog" PREFIX "/assets" BASE "${PROJECT_SOURCE_DIR}/src/domain/follow_ups/catalog"
  FILES "${PROJECT_SOURCE_DIR}/src/domain/follow_ups/catalog/follow_up_catalog/rules.json")

# The help library (its index and one file per guide), embedded as
# ":/assets/help/index.json" and ":/assets/help/guides/<slug>.json".
set(QIV_HELP_ASSETS_DIR "${PROJECT_SOURCE_DIR}/src/domain/help/assets")
file(GLOB qiv_help_files CONFIGURE_DEPENDS "${QIV_HELP_ASSETS_DIR}/help/index.json" "${QIV_HELP_ASSETS_DIR}/help/guides/*.json")
qt_add_resources(qiv_domain "qiv_help" PREFIX "/assets" BASE "${QIV_HELP_ASSETS_DIR}" FILES ${qiv_help_files})
