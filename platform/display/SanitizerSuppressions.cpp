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

// What a program writes on its standard error is part of its interface; the leak checker's
// count of the suppressions it used is not, so it stays out of it.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
