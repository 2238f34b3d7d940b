# ondrava_embed_web_ui(<target>)
#
# Compiles web/index.html, with the texts of data/i18n/page.json and the
# names of the environmental profiles put into it, into <target> (see engine/web_ui.h). The page is
# optional: without it the program carries an empty marker and serves its
# fallback page. Adding the file later re-runs the configure step (the glob
# below is checked on every build).
function(ondrava_embed_web_ui target)
  set(_page ${PROJECT_SOURCE_DIR}/web/index.html)
  set(_texts ${PROJECT_SOURCE_DIR}/data/i18n/page.json)
  set(_profiles ${PROJECT_SOURCE_DIR}/data/environmental_profiles/profiles.json)
  set(_out ${PROJECT_BINARY_DIR}/generated/web_ui_page.cpp)
  file(GLOB _present CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/index.html)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_page} -DTEXTS=${_texts} -DPROFILES=${_profiles} -DOUTPUT=${_out}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_web_ui.cmake
    DEPENDS ${_present} ${_texts} ${_profiles} ${PROJECT_SOURCE_DIR}/cmake/embed_web_ui.cmake
    COMMENT "Embedding the web page"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
