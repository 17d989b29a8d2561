# Installs the build into a fresh prefix as a user would (cmake --install), then checks that
# desktops find what they need there: the programs, the desktop entry and AppStream description
# named after the application's id (both validated), the icon, and the user's guide with the licence.
#   cmake -DBUILD=<build folder> -DPREFIX=<empty folder> -DAPPSTREAMCLI=<path>
#         -DDESKTOP_FILE_VALIDATE=<path> -P InstallCheck.cmake
set(id com.telquor.Sonvale)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE failed
                OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/sonvale bin/sonvale-convert-service share/applications/${id}.desktop
             share/metainfo/${id}.metainfo.xml share/icons/hicolor/scalable/apps/${id}.svg
             share/doc/sonvale/user-guide.md share/doc/sonvale/COPYING)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} was not installed")
  endif()
endforeach()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/${id}.desktop
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the installed desktop entry is not valid")
endif()
# A desktop opens a file with an application that declares its type when the user chose none, so
# the entry declares none of the types Sonvale writes (MP3, M4A, playlists): opening a result
# would convert it again. Any file still reaches it through "Open With".
file(STRINGS ${PREFIX}/share/applications/${id}.desktop types REGEX "^MimeType=")
foreach(written audio/mpeg audio/mp4 audio/x-m4a audio/x-mpegurl audio/mpegurl audio/x-scpls)
  if(types MATCHES "[=;]${written};")
    message(FATAL_ERROR "the desktop entry declares ${written}, a type Sonvale writes")
  endif()
endforeach()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --explain ${PREFIX}/share/metainfo/${id}.metainfo.xml
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the installed AppStream description is not valid")
endif()
