// SPDX-License-Identifier: GPL-3.0-or-later
// The network helper: dials, hang-ups and routes on behalf of the client, which runs without
// rights of its own. Started on demand over the system bus; ends itself when idle.
#include "net_helper.h"

#include <cstdio>

int main(int argc, char** argv)
{
    qv::helper::HelperOptions options;
    std::string message;
    if (!qv::helper::parseOptions(argc, argv, options, message)) {
        std::fprintf(stderr, "qvnetd: %s\n", message.c_str());
        return 2;
    }
    return qv::helper::runHelper(options);
}
