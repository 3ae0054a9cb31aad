# Every library the app links comes from the distribution.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Svg PrintSupport Concurrent Charts Test DBus)
# QtTest defines each test object's source and build folders for QFINDTESTDATA,
# which no test uses; with them no object of a checkout elsewhere would match
# the compile cache. The tests ask qiv::test::testSourceDir() instead.
get_target_property(qiv_qttest_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER qiv_qttest_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qiv_qttest_definitions}")
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets DBus)
find_package(nlohmann_json 3.10 REQUIRED)
# A JSON value converts to another type only when asked (get<T>(), or an
# explicit cast): with its implicit conversion, every overload set a value
# meets (each equality operator in reach, each constructor of QString) has the
# compiler weigh the conversion to each candidate type, about a fifteenth of
# a screen unit's compile.
set_property(TARGET nlohmann_json::nlohmann_json APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
             JSON_USE_IMPLICIT_CONVERSIONS=0)
# Vectors and matrices of the generated 3D dentition, in double precision (header only).
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(ZLIB REQUIRED)
# The JPEG frames of DICOM films, decoded with the colour transform the file names.
find_package(JPEG REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(QuaZip-Qt6 REQUIRED)
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
# The capture dates of imported pictures: EXIF blocks of JPEGs and the
# directories of TIFFs, each read from the bytes in memory.
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# Argon2id password hashing of the local backend.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The password rule of the app and the backend (with cracklib's dictionary).
pkg_check_modules(PWQUALITY REQUIRED IMPORTED_TARGET pwquality)
# PBKDF2 of the PINs and the staff exit code (libcrypto, which SQLCipher links too).
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
# The checksums of the films' PNGs, several times faster than zlib's.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# Patient mode tells an X11 window manager itself that its window stays above
# the others (src/app/routing/patient_mode.cpp says why).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
if(QIV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QIV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

