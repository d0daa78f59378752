# Identification and times, and the reverse lookups that depend on them,
# through the real exports.
addrec Bob
addrec Dan
addrec Eve
# times are stored as given, signed; a word without digits reads as 0
getregtime Bob
=> 3 0
modregtime Bob 777
=> 1
getregtime bob
=> 3 777
modregtime Bob -5
getregtime Bob
=> 3 -5
modregtime Bob letters
getregtime Bob
=> 3 0
modregtime Bob 4294967301
getregtime Bob
=> 3 5
modidenttime Bob 1600000000
getidenttime Bob
=> 3 1600000000
modunidenttime Bob -1
getunidenttime Bob
=> 3 -1
modregtime Bob
=> 0
# an absent record: setters create nothing, time getters answer -1
modregtime Nobody 1
getregtime Nobody
=> 3 -1
getidenttime Nobody
=> 3 -1
getunidenttime Nobody
=> 3 -1
modidentify Nobody 1
getidentify Nobody
=> 3 0
getnumrecs
=> 3 3
# identify: any number but 0 is 1
getidentify Bob
=> 3 0
modidentify Bob 7
=> 1
getidentify Bob
=> 3 1
modidentify Bob 0
getidentify Bob
=> 3 0
modidentify Bob
=> 0
# getnicksysuser finds identified records only, the first in record order
modcurnick Bob Shared
modcurnick Dan Shared
modcurnick Eve Alone
modcuraddress Eve eve.host
getnicksysuser shared
=> 3
modidentify Dan 1
getnicksysuser SHARED
=> 3 Dan
modidentify Bob 1
getnicksysuser Shared
=> 3 Bob
# identifying changes no time and no text
getunidenttime Bob
=> 3 -1
modidentify Bob 0
getcurnick Bob
=> 3 Shared
getnicksysuser Shared
=> 3 Dan
# a renamed record is found under its new name, a deleted one not at all
changename Danny Dan
getnicksysuser Shared
=> 3 Danny
modidentify Bob 1
delrec Bob
getnicksysuser shared
=> 3 Danny
# getuserbyunick ignores identification and takes one word
modunick Eve second nick
getuserbyunick second
=> 3
modunick Eve second
getuserbyunick SECOND
=> 3 Eve
# unidentifyall ends every identification; the others keep their values
modunidenttime Eve 42
unidentifyall
=> 1
getidentify Danny
=> 3 0
getcurnick Danny
=> 3
getnicksysuser Shared
=> 3
getunidenttime Eve
=> 3 42
getcurnick Eve
=> 3 Alone
getcuraddress Eve
=> 3 eve.host
# the times survive a save and reload; identification does not
modregtime Eve 123
modidenttime Eve -7
modidentify Eve 1
getnicksysuser alone
=> 3 Eve
savedata
!unload 0
=> 1
!load
getidentify Eve
=> 3 0
getcurnick Eve
=> 3
getnicksysuser Alone
=> 3
getregtime Eve
=> 3 123
getidenttime Eve
=> 3 -7
getunidenttime Eve
=> 3 42
