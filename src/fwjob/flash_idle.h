// Waiting for the SPI flash to finish what it is doing before a job reads it: a busy part ignores
// reads, and the read then hands back 0xFF bytes as if they were the memory.
#pragma once

// Polls the status register of device 0's flash until it is not busy, for at most 3000 ms;
// false when it stays busy or never answers.
bool fwjob_WaitFlashIdle();
