#pragma once

struct JobOutcome;

// Tells the user how a job ended, the same way on every page: its log lines
// go to the log; a success that made something in a folder offers to open
// it; a failure or a stop says why; a job the user ended at a question says
// nothing more.
void ShowOutcome(const JobOutcome& outcome);
