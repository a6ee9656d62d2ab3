// A demo shared library of the suite, as the system archive brings it to the top of the
// modules folder: the demo controls built with DEMO_IMPORTS_RUNTIME import it, so that they
// load only where the modules folder is searched for the libraries a control imports.
extern "C" __declspec(dllexport) int ZornRuntimeVersion() { return 1; }
