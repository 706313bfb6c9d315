#!/bin/sh
# Stand-in for the platform's extended-attribute tool: this platform marks no
# downloaded file as quarantined, so there is nothing to remove.
exit 0
