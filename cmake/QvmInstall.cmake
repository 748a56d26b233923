# What `cmake --install` lays out (DESTDIR stages it):
#
#   /opt/<brand>/<model>/lib/     driver.so, scanprobe, profiles/*.profile
#   <prefix>/<libexecdir>/scandriver/install.sh
#                                 the installation step a package's
#                                 post-installation runs as root (the root's
#                                 shared folders below var/<brand>)
#
# The model's folder is absolute: the driver finds its installation root,
# its model and its brand from where driver.so lies (/opt/<brand>/<model>/lib),
# so --prefix does not move it; GNUInstallDirs places the rest. The brand's
# folder name is the short company name of driver/resources/brand.xml in
# lower case, the folder the driver computes from it.
#
# The stand-ins a model's folder holds in place of the outside components (the
# scanner's device library, the image-processing component and its host, the
# device-event library, the UI and assistant programs, the PDF/raster and USB
# libraries), and the scanner service program's in its folder
# (/opt/<brand>/zpscannerservice), are the component "standins", which a plain
# install leaves out: `cmake --install <build> --component standins` adds them
# (the main job's installation). The test programs are not installed: they run
# from the build tree, whose paths they carry.
include(GNUInstallDirs)

set(QVM_INSTALL_MODEL "simduplex1" CACHE STRING "The model folder (/opt/<brand>/<model>) cmake --install fills")
file(STRINGS ${PROJECT_SOURCE_DIR}/driver/resources/brand.xml qvm_brand_line REGEX "<companynameshort>")
string(REGEX REPLACE ".*<companynameshort>([^<]+)</companynameshort>.*" "\\1" qvm_brand "${qvm_brand_line}")
string(TOLOWER "${qvm_brand}" qvm_brand)
set(QVM_INSTALL_LIB /opt/${qvm_brand}/${QVM_INSTALL_MODEL}/lib)
# Folders another user cannot write into, whatever the installer's umask:
# the driver trusts a folder only when no other user may make names in it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS driver scanprobe DESTINATION ${QVM_INSTALL_LIB} COMPONENT driver)
# The profiles supplied with the model.
file(GLOB qvm_profiles CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/peers/simscanner/profiles/*.profile)
install(FILES ${qvm_profiles} DESTINATION ${QVM_INSTALL_LIB}/profiles COMPONENT driver)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/install.sh
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME} COMPONENT driver)

# The stand-ins, in the model's lib folder or the subfolder the driver loads
# them from.
function(qvm_install_standins folder)
  foreach(target ${ARGN})
    if(TARGET ${target})
      install(TARGETS ${target} DESTINATION ${folder} COMPONENT standins EXCLUDE_FROM_ALL)
    endif()
  endforeach()
endfunction()
qvm_install_standins(${QVM_INSTALL_LIB} simscanner imageproc rimexe deviceevent guidepost scanpanel)
qvm_install_standins(${QVM_INSTALL_LIB}/pdfras pdfras_writer pdfras_reader)
qvm_install_standins(${QVM_INSTALL_LIB}/openusb openusb)
# The scanner service program, in its folder beside the models'.
qvm_install_standins(/opt/${qvm_brand}/zpscannerservice zpservice)
