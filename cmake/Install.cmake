# Installation and the Debian package.
#
# The build's program folder (build/bin) becomes <prefix>/lib/lunetra-internet: programs, their
# libraries and the libraries loaded by name keep their places relative to each other, and every
# RPATH is $ORIGIN, so the folder works wherever the prefix is. The two programs a person starts get
# links in <prefix>/bin. A deliverable whose folder has not landed yet is skipped here; simulators,
# test programs and build tools are never installed.
include(GNUInstallDirs)

# A private program folder, so not Debian's multiarch library folder.
set(LUNETRA_INSTALL_DIR lib/lunetra-internet)

# <target>[:<sub-folder of the program folder>], each installed when it exists.
set(LUNETRA_INSTALL_TARGETS
  # the platform layer and the libraries every program links
  PlatformCore PlatformCoreTrust PlatformBase PlatformNetwork PlatformHttp PlatformDevices
  PlatformTrust PlatformGui PlatformMbn
  BaseLibrary BaseLibrary.Http NetworkCore Service.Impl WidgetLibrary
  # the service, its supervisor and the registry tool
  LunetraInternetService lunetra-service-host lunetra-reg
  # the vendor modem SDK and its device manager, loaded by name from their vendor folder
  ModemSdk:DravoSeamless ModemSdkDevices:DravoSeamless
  # helper programs
  FirmwareFlasher RepairTool DeviceTool RndisSetup
  # the client, its skin and its plug-ins
  LunetraInternet Desk.UI Desk.Impl Desk.Impl.Http Desk.UI.LNT Desk.UI.LNT.Web Desk.UI.LNT.Graph
  Desk.Messages.Impl Desk.Messages.UI Desk.Messages.UI.LNT
  Desk.Summary.Impl Desk.Summary.UI Desk.Summary.UI.LNT
  Desk.Update.Impl Desk.Update.UI Desk.Update.UI.LNT)

set(LUNETRA_INSTALLED_TARGETS)
foreach(_entry IN LISTS LUNETRA_INSTALL_TARGETS)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _target)
  if(NOT TARGET ${_target})
    continue()
  endif()
  set(_destination ${LUNETRA_INSTALL_DIR})
  list(LENGTH _parts _count)
  if(_count GREATER 1)
    list(GET _parts 1 _folder)
    string(APPEND _destination /${_folder})
  endif()
  install(TARGETS ${_target} RUNTIME DESTINATION ${_destination} LIBRARY DESTINATION ${_destination})
  # Linked with the RPATH it is installed with: one the install step rewrites is linked with an
  # empty last entry kept for the rewrite, which makes the loader search the current folder.
  set_target_properties(${_target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  list(APPEND LUNETRA_INSTALLED_TARGETS ${_target})
endforeach()

# Files the programs read from their own folder.
if(TARGET DeviceTool)
  install(FILES ${CMAKE_SOURCE_DIR}/Client/DeviceTool/DeviceTool.ini DESTINATION ${LUNETRA_INSTALL_DIR})
endif()
# The service program's file version, which the client compares with its own before it connects.
if(TARGET LunetraInternetService)
  install(FILES ${LUNETRA_BIN_DIR}/LunetraInternetService.version DESTINATION ${LUNETRA_INSTALL_DIR})
endif()
if(EXISTS ${LUNETRA_BIN_DIR}/DejaVu-LICENSE)
  install(FILES ${LUNETRA_BIN_DIR}/DejaVu-LICENSE DESTINATION ${LUNETRA_INSTALL_DIR})
endif()

# Links in <prefix>/bin, made in the build tree and installed as links.
set(_links ${CMAKE_BINARY_DIR}/packaging/bin)
file(MAKE_DIRECTORY ${_links})
foreach(_pair "LunetraInternetService|lunetra-internet-service" "LunetraInternet|lunetra-internet")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _program)
  list(GET _pair 1 _link)
  if(TARGET ${_program})
    file(CREATE_LINK ../${LUNETRA_INSTALL_DIR}/${_program} ${_links}/${_link} SYMBOLIC)
    install(FILES ${_links}/${_link} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The client's menu entry, its autostart entry and its icon, drawn at build time.
set(LUNETRA_ICON_SIZES 16 24 32 48 64 128 256)
set(LUNETRA_ICON_MANIFEST ${CMAKE_BINARY_DIR}/packaging/icons.txt)
set(_icon_lines "# The client's icon in the sizes of the desktop's icon theme.\n")
set(_icons)
foreach(_size IN LISTS LUNETRA_ICON_SIZES)
  string(APPEND _icon_lines "${_size}x${_size}/lunetra-internet.png fill ${_size} - L #FFFFFFFF #FF00ADEF\n")
  list(APPEND _icons ${CMAKE_BINARY_DIR}/packaging/icons/${_size}x${_size}/lunetra-internet.png)
endforeach()
file(CONFIGURE OUTPUT ${LUNETRA_ICON_MANIFEST} CONTENT "${_icon_lines}")
if(TARGET ArtGenerator)
  add_custom_command(OUTPUT ${_icons}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:ArtGenerator> ${LUNETRA_ICON_MANIFEST} ${CMAKE_BINARY_DIR}/packaging/icons
    DEPENDS ArtGenerator ${LUNETRA_ICON_MANIFEST}
    COMMENT "Drawing the client's icon"
    VERBATIM)
  add_custom_target(LunetraDesktopIcons ALL DEPENDS ${_icons})
endif()
if(TARGET LunetraInternet AND TARGET LunetraDesktopIcons)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/lunetra-internet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(_size IN LISTS LUNETRA_ICON_SIZES)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/icons/${_size}x${_size}/lunetra-internet.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
  # The session reads autostart entries from /etc/xdg: the system prefix puts them there, any other
  # prefix under its own etc/. Decided when installing, so the package's prefix counts.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(_autostart /etc/xdg/autostart)
    else()
      set(_autostart \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
    endif()
    file(INSTALL DESTINATION \"\${_autostart}\" TYPE FILE RENAME lunetra-internet.desktop
      FILES \"${CMAKE_SOURCE_DIR}/packaging/lunetra-internet-autostart.desktop\")")
endif()

# The package's documents: its copyright file and its changelog, compressed as Debian keeps it
# (gzip -9n: no name or time in the header, so the file is the same on every build).
set(LUNETRA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lunetra-internet)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/doc)
execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/doc/changelog.gz RESULT_VARIABLE _gzipped)
if(NOT _gzipped EQUAL 0)
  message(FATAL_ERROR "Cannot compress packaging/changelog")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/doc/changelog.gz
  DESTINATION ${LUNETRA_DOC_DIR})
# The manual pages of the two commands in <prefix>/bin, compressed the same way.
foreach(_page lunetra-internet.1 lunetra-internet-service.8)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${_page})
  execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/man/${_page}
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/doc/${_page}.gz RESULT_VARIABLE _gzipped)
  if(NOT _gzipped EQUAL 0)
    message(FATAL_ERROR "Cannot compress packaging/man/${_page}")
  endif()
  string(REGEX REPLACE ".*\\." "" _section ${_page})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/doc/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
endforeach()

# The Debian package: `cpack -G DEB` in the build folder.
set(LUNETRA_DEB_DEPENDS
  libc6 libstdc++6 libgcc-s1
  libqt5core5a libqt5network5 libqt5xml5 libqt5script5 libqt5dbus5 libqt5gui5 libqt5widgets5
  libqt5svg5 libqt5serialport5 libqt5webkit5 libqwt-qt5-6
  libcurl4 libjson-c5 libexpat1 libudev1 libarchive13 libhttp-parser2.9
  # libcrypto is loaded at run time
  libssl3
  # Qt's own texts in Russian (context menus, standard buttons), loaded at run time
  qttranslations5-l10n)
# A sanitized build's programs need the sanitizer run-times too.
foreach(_pair "address|libasan8" "undefined|libubsan1" "thread|libtsan2")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _sanitizer)
  list(GET _pair 1 _package)
  if(LUNETRA_SANITIZE MATCHES "${_sanitizer}")
    list(APPEND LUNETRA_DEB_DEPENDS ${_package})
  endif()
endforeach()
list(JOIN LUNETRA_DEB_DEPENDS ", " _depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lunetra-internet)
# All four parts of the product version (CPack would take three).
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tovik")
set(CPACK_PACKAGE_CONTACT "Lunetra Internet maintainers <lunetra-internet@lunetra.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Connection manager for mobile-broadband modems")
set(CPACK_PACKAGE_DESCRIPTION "A background service that finds modems and network adapters, connects\nthem and serves SMS, USSD, SIM PIN and PUK, profiles, statistics and\nupdates to a per-user tray client with its helper programs.")
# The autostart entry lies outside the prefix: the package is staged through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped programs and libraries; their debug information goes to lunetra-internet-dbgsym
# (a .ddeb beside the package), found by build id under /usr/lib/debug.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_depends}")
# The client starts the service through pkexec ("Start" of the stopped-service view); without it
# the client says why it cannot.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.lunetra.ru/")
set(_maintainer_scripts)
# Our own postrm also keeps CPack from adding an ldconfig call: the libraries are private.
foreach(_script postinst prerm postrm)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/deb/${_script}.in ${CMAKE_BINARY_DIR}/packaging/deb/${_script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND _maintainer_scripts ${CMAKE_BINARY_DIR}/packaging/deb/${_script})
endforeach()
# The autostart entry in /etc is the administrator's to change: a conffile, kept on upgrades.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/deb/conffiles "/etc/xdg/autostart/lunetra-internet.desktop\n")
list(APPEND _maintainer_scripts ${CMAKE_BINARY_DIR}/packaging/deb/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_maintainer_scripts}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The debug package as CPack makes it needs mending (see the script).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb/dbgsym.cmake)
include(CPack)
