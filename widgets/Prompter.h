#pragma once

class IPrompter;

namespace Prompter {

// Replaces the answerer of every question; nullptr restores the real dialogs.
// Returns the one installed before (nullptr when it was the real one), so a
// scoped replacement can put it back. The prompter is not owned.
IPrompter* Install(IPrompter* prompter);

// The answerer in force; never null.
IPrompter& Current();

} // namespace Prompter
