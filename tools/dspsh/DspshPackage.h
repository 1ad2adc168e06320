// The Tcl package "dspplugin": the suite's project commands and the project, DSP
// source, simulation and wave commands of dspsh, in the interpreter that loads it.
// A Tcl shell loads it with `package require dspplugin` (pkgIndex.tcl calls
// `load` on this library); dspsh links it and calls the same entry point on the
// interpreter it creates. Either way the library then works in that interpreter.
#pragma once

struct Tcl_Interp;

extern "C" {
// Tcl's entry point for `load ... Dspplugin`. TCL_ERROR, with the reason as the
// interpreter's result, when the library already works in another interpreter.
int Dspplugin_Init(Tcl_Interp* interp);
}
