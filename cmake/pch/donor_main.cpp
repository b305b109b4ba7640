// SPDX-License-Identifier: GPL-3.0-or-later
// Holds the precompiled header that the test programs reuse.
int main()
{
    return 0;
}
