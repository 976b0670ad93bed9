// Sanitizer builds only: the leak checker ignores memory that the system's font and
// OpenGL libraries keep for the life of the process and never give back.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libOSMesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}
