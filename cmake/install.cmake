# What `cmake --install build --prefix P` puts where. Every destination is
# relative, so the prefix alone decides where the files land: programs in
# P/bin, manual pages in P/share/man/man1, completions where bash-completion
# and zsh look under P/share, and for xkob the desktop entry, its icons in
# the hicolor theme and its AppStream metadata.

# zsh looks in share/zsh/site-functions under /usr/local; Debian's packages
# put completions in share/zsh/vendor-completions.
set(KOB_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions
    CACHE STRING "Folder of the zsh completion _kob, relative to the prefix")
set(KOB_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

foreach(program kob kob-headless xkob)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_SOURCE_DIR}/docs/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # bash-completion loads a command's completion by the command's name.
    install(FILES ${CMAKE_SOURCE_DIR}/res/completions/kob.bash DESTINATION ${KOB_BASH_COMPLETION_DIR}
            RENAME ${program})
  endif()
endforeach()
if(TARGET kob OR TARGET kob-headless)
  install(FILES ${CMAKE_SOURCE_DIR}/res/completions/_kob DESTINATION ${KOB_ZSH_COMPLETION_DIR})
endif()

if(TARGET xkob)
  install(FILES ${CMAKE_SOURCE_DIR}/res/xkob.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/res/org.example.kob.xkob.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/res/icons/${size}x${size}/xkob.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/xkob.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
