/*
 * One global holds the installed prompter; Current() prefers it over the dialogs.
 */
#include "widgets/Prompter.h"

#include "widgets/DialogPrompter.h"

namespace {

IPrompter* g_installed = nullptr;

} // namespace

namespace Prompter {

IPrompter* Install(IPrompter* prompter)
{
    IPrompter* previous = g_installed;
    g_installed = prompter;
    return previous;
}

IPrompter& Current()
{
    // Built on first use, then kept.
    static DialogPrompter real;
    return g_installed ? *g_installed : real;
}

} // namespace Prompter
