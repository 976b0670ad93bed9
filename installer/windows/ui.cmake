# The installer's two front ends: the wizard window (its logic behind a windowing facade) with
# its field controls, and the console dialogue.
add_library(qk_installer_ui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ConsoleHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FieldControls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GuiHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RtfText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WizardPicture.cpp)
target_link_libraries(qk_installer_ui PUBLIC qk_installer_engine)

# The wizard's windowing system on FLTK.
find_library(QK_UI_FLTK_LIBRARY fltk)
find_library(QK_UI_X11_LIBRARY X11)
if(NOT (QK_UI_FLTK_LIBRARY AND QK_UI_X11_LIBRARY))
  message(FATAL_ERROR "the installer's wizard needs FLTK 1.3 and X11 (libfltk1.3-dev)")
endif()
add_library(qk_installer_ui_fltk STATIC ${CMAKE_CURRENT_LIST_DIR}/fltk/FltkWizardPlatform.cpp)
target_link_libraries(qk_installer_ui_fltk PUBLIC qk_installer_ui qk_display ${QK_UI_FLTK_LIBRARY}
                      ${QK_UI_X11_LIBRARY})
