# `cmake --install BUILD [--prefix PREFIX]`: the programs in bin, their data (Format.xml,
# Set.xml, the help page, the skin pictures) in share/zaderoza, where the programs look beside
# their own folder (bin/../share/zaderoza), and the desktop's launcher, icons and AppStream
# metainfo where the freedesktop conventions put them.
include(GNUInstallDirs)
set(ZDR_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/zaderoza)

foreach(program zaderoza zaderoza-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/data/Format.xml ${CMAKE_SOURCE_DIR}/data/Set.xml ${CMAKE_SOURCE_DIR}/data/help.html
  DESTINATION ${ZDR_INSTALL_DATA})

if(TARGET zdr_skin)
  install(DIRECTORY ${ZDR_DATA_OUT}/skin ${ZDR_DATA_OUT}/Skin DESTINATION ${ZDR_INSTALL_DATA}
    PATTERN ".made" EXCLUDE)
  foreach(size 16 24 32 48 64 128)
    install(FILES ${ZDR_DATA_OUT}/icons/hicolor/${size}x${size}/apps/zaderoza.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${ZDR_DATA_OUT}/skin/zaderoza.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  install(FILES ${ZDR_DATA_OUT}/skin/zaderoza@2x.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps
    RENAME zaderoza.png)
  install(FILES ${CMAKE_SOURCE_DIR}/data/zaderoza.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/data/io.github.zaderoza.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
