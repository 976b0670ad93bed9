# The installer's two front ends: the wizard window (its logic behind a windowing facade) with
# its field controls, and the console dialogue.
add_library(qk_installer_ui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ConsoleHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FieldControls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GuiHandler.cpp)
target_link_libraries(qk_installer_ui PUBLIC qk_installer_engine)
