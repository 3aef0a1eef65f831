# Install rules and the Debian package (cpack -G DEB). Paths follow
# GNUInstallDirs: programs in bin/, the background bitmaps in
# share/quorvan-monitor/ (found from the programs' own folder), the desktop
# entry, icon, metainfo, man pages and the package's documents.
set(QUORVAN_PACKAGE_CONTACT "quorvan-monitor developers <developers@quorvan-monitor.org>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")
set(QUORVAN_APP_ID org.quorvan.monitor)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

# The programs that exist in this tree; the archive reader and the service
# join when their folders are built.
set(programs quorvan-monitor quorvan-render quorvan-sim)
foreach(program quorvan-archive quorvan-collect)
  if(TARGET ${program})
    list(APPEND programs ${program})
  endif()
endforeach()
# Installed programs use the system's libraries only: no search path of their own.
set_target_properties(${programs} PROPERTIES INSTALL_RPATH "")
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/b1.bmp ${PROJECT_SOURCE_DIR}/assets/b6.bmp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvan-monitor)

install(FILES ${packaging}/${QUORVAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${QUORVAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/icons/${QUORVAN_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNG is the SVG drawn at 128 x 128 (rsvg-convert -w 128 -h 128).
install(FILES ${packaging}/icons/${QUORVAN_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

set(service ${PROJECT_SOURCE_DIR}/collect/quorvan-collect.service)
set(service_options ${PROJECT_SOURCE_DIR}/collect/quorvan-collect.default)
if(TARGET quorvan-collect)
  install(FILES ${service} DESTINATION lib/systemd/system)
  # The options file the unit reads, /etc/default/quorvan-collect: under /etc
  # for the package (prefix /usr), under the prefix for any other install, so
  # `cmake --install --prefix DIR` needs no root.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(quorvan_etc /etc)
    else()
      set(quorvan_etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
    endif()
    file(INSTALL \"${service_options}\" DESTINATION \"\${quorvan_etc}/default\"
         RENAME quorvan-collect PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
endif()

# Man pages and the changelog go in gzipped without a time stamp (gzip -9n),
# as Debian wants them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(gzipped)
function(quorvan_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND ${GZIP_EXECUTABLE} -9nc ${source} > ${target}
    DEPENDS ${source} VERBATIM)
  set(gzipped ${gzipped} ${target} PARENT_SCOPE)
endfunction()
foreach(program ${programs})
  quorvan_gzip(${packaging}/man/${program}.1 ${packaging_out}/${program}.1.gz)
  install(FILES ${packaging_out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${packaging}/changelog.in ${packaging_out}/changelog @ONLY)
quorvan_gzip(${packaging_out}/changelog ${packaging_out}/changelog.gz)
add_custom_target(quorvan_packaging_files ALL DEPENDS ${gzipped})

set(docdir ${CMAKE_INSTALL_DATADIR}/doc/quorvan-monitor)
install(FILES ${packaging}/copyright ${packaging_out}/changelog.gz DESTINATION ${docdir})

# ---- Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvan-monitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUORVAN_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop monitor for a photovoltaic plant's data logger")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found at run time, so dpkg-shlibdeps cannot see them: the fonts the pages
# name and the archive's SQL drivers (PostgreSQL only for a server archive).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
if(TARGET quorvan_archive OR TARGET quorvan-archive)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6sql6-sqlite")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
endif()
# Translations of Qt's own dialogs and messages into German.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(TARGET quorvan-collect)
  # The unit is installed, never enabled or started by the package; the
  # maintainer scripts stop it on removal and reload systemd, in the form
  # dh_installsystemd --no-enable --no-start gives (cpack runs no debhelper).
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", init-system-helpers (>= 1.54~)")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${packaging}/debian/conffiles ${packaging}/debian/postinst
      ${packaging}/debian/prerm ${packaging}/debian/postrm)
  # The install prefix is /usr inside the package's tree (DESTDIR), so the
  # options file lands in /etc.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
endif()
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Polls the plant's data logger over UDP once a minute and draws eleven
chart pages in German: the day curve of power and irradiation, monthly
and yearly energy, energy balances, the yield per kWp, daily values with
up to 48 inverters and per-inverter bars. Snapshots of the data can be
saved and opened again.
.
Also holds quorvan-render, which draws any page into a PNG file without
a display, and quorvan-sim, a simulated data logger with fault
injection for trying the monitor without a plant.")
if(TARGET quorvan-archive)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
quorvan-archive exports the plant's archived history as CSV.")
endif()
if(TARGET quorvan-collect)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
quorvan-collect runs the minute cycle as a service without a window:
archive, MQTT with Home Assistant discovery, alerts and a web view.")
endif()
include(CPack)
