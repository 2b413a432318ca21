#!/bin/sh
# Stands in for a 7-Zip that cannot read what it is given.
echo "ERROR: Can not open the file as archive" >&2
exit 2
