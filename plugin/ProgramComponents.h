#pragma once

/** The parts of the program that live above the framework, installed into it at start: the
    makers of the built-in effects (the processor factory's table) and the web client and content
    library behind the framework's content-service interfaces.

    install() is idempotent and thread-safe; every entry into the program (the plug-in's entry
    function, the standalone program, the test and benchmark runners) calls it before it creates a
    processor.
*/
namespace ProgramComponents
{
    void install();
}
