#!/usr/bin/env bash
# Installs the jar, its sources and Javadoc jars and its POM into a Maven repository of its own
# with `mvn install:install-file`, as a team adopting the jar would, and checks what landed.
# Maven reaches no network: every repository is mirrored to Debian's /usr/share/maven-repo,
# where the Debian package libmaven-install-plugin-java puts the install plugin.
# usage: maven_install.sh <mvn> <work dir> <jar> <pom> <sources jar> <javadoc jar> <version>
set -euo pipefail

if [ $# -ne 7 ]; then
    echo "usage: $0 <mvn> <work dir> <jar> <pom> <sources jar> <javadoc jar> <version>" >&2
    exit 2
fi
mvn=$1 work=$2 jar=$3 pom=$4 sources=$5 javadoc=$6 version=$7
debian_repo=/usr/share/maven-repo

if [ ! -d "$debian_repo/org/apache/maven/plugins/maven-install-plugin" ]; then
    echo "maven_install: no install plugin in $debian_repo: install libmaven-install-plugin-java (scripts/setup.sh)" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
cat > "$work/settings.xml" <<SETTINGS
<settings>
  <localRepository>$work/repository</localRepository>
  <mirrors>
    <mirror><id>debian</id><mirrorOf>*</mirrorOf><url>file://$debian_repo</url></mirror>
  </mirrors>
</settings>
SETTINGS
# From a folder without a pom.xml, so that no project of the tree is read.
(cd "$work" && "$mvn" --batch-mode --quiet -Dstyle.color=never --settings "$work/settings.xml" install:install-file \
    -Dfile="$jar" -DpomFile="$pom" -Dsources="$sources" -Djavadoc="$javadoc")

installed=$work/repository/com/quillmere/qmvk/$version
status=0
for pair in "$jar:qmvk-$version.jar" "$pom:qmvk-$version.pom" \
            "$sources:qmvk-$version-sources.jar" "$javadoc:qmvk-$version-javadoc.jar"; do
    built=${pair%%:*} name=${pair##*:}
    if ! cmp -s "$built" "$installed/$name"; then
        echo "maven_install: $installed/$name is missing or differs from $built" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "maven_install: com.quillmere:qmvk:$version installed in $work/repository"
exit "$status"
