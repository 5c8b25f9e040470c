# `cmake --install BUILD [--prefix DIR]` (default prefix ~/.local): the programs and libraries
# go together into <prefix>/lib/sigvale, because the bridge loads the core library from its own
# folder and the core library loads kelui.so from its own; <prefix>/bin gets links to the
# programs, so that they run from PATH and still find their neighbours (each looks beside its
# real file). The token edition keeps its own folder; the web client and demo page go to
# <prefix>/share/sigvale/web.
set(SIGVALE_INSTALL_DIR lib/sigvale)

install(TARGETS lumsigvalecore kelui softskf sigvalenativeactivex LumSigvale sigvale softskf-tool libzorwinutil-test
  LIBRARY DESTINATION ${SIGVALE_INSTALL_DIR}
  RUNTIME DESTINATION ${SIGVALE_INSTALL_DIR})
install(TARGETS lumsigvalecore_token LIBRARY DESTINATION ${SIGVALE_INSTALL_DIR}/token)
install(FILES $<TARGET_FILE:kelui> DESTINATION ${SIGVALE_INSTALL_DIR}/token)
install(DIRECTORY web/ DESTINATION share/sigvale/web)

foreach(program sigvale sigvalenativeactivex LumSigvale softskf-tool libzorwinutil-test)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"../${SIGVALE_INSTALL_DIR}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
    message(STATUS \"Linking: \${bin}/${program}\")")
endforeach()
