# Profile fields: texts, titles with the group's fallback, settings,
# setting locks and privileges, through the real exports.
addrec Bob
# a required title halts without its text; an optional text clears
modtitle Bob
=> 0
modpass Bob secret
getpass Bob
=> 3 secret
modpass Bob
=> 1
getpass Bob
=> 3
# word texts take one word, rest-of-line texts the whole rest, spaces included
modaddress Bob first second
getaddress Bob
=> 3 first
modinfo Bob one  two   three
getinfo Bob
=> 3 one  two   three
modnotes Bob a note 
getnotes Bob
=> 3 a note 
modunick Bob Bobby
getunick bob
=> 3 Bobby
modemail Bob bob@example.org and more
getemail Bob
=> 3 bob@example.org and more
modtitletv Bob Tv extra
gettitletv Bob
=> 3 Tv
modcurnick Bob BobAway now
getcurnick Bob
=> 3 BobAway
modcuraddress Bob host.example
getcuraddress Bob
=> 3 host.example
modpass Bob pw
# a text setter never creates a record; a getter of an absent one is empty
modtitle Nobody Title
=> 1
getnumrecs
=> 3 1
gettitle Nobody
=> 3
getinfo Nobody
=> 3
# a text longer than the parameter buffer is cut, never overflowed
modinfo Bob yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy
getinfo Bob
=> 3 yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy
modinfo Bob
getinfo Bob
=> 3
# ugroup must name an existing group; it is stored as typed
addgroup Staff
modugroup Bob Ghosts
getugroup Bob
=> 3
modugroup Bob STAFF
getugroup Bob
=> 3 STAFF
modugroup Bob Ghosts
getugroup Bob
=> 3 STAFF
# without a title of its own a member shows the group's
gettitle Bob
=> 3
modgtitle Staff Boss
modgtitletv Staff BossTv
gettitle Bob
=> 3 Boss
gettitletv Bob
=> 3 Tv
modtitle Bob Mine
gettitle Bob
=> 3 Mine
# settings and locks: any value but 0 stores 1; printed unsigned
modset Bob aop 5
=> 1
getset Bob AOP
=> 3 1
modset Bob aop letters
getset Bob aop
=> 3 0
modset Bob aop
=> 0
# a name in no table is slot 0 (hidden)
modset Bob nosuch 1
getset Bob hidden
=> 3 1
# email is lockset 9 but no setting: the setting table gives slot 0
modlockset Bob email 1
getlockset Bob email
=> 3 1
getlockset Bob areg
=> 3 0
getset Bob nonclone
=> 3 0
modset Bob hidden 0
getset Bob email
=> 3 0
getlockset Bob anick
=> 3 0
# flag setters create an absent record; getters never do
getset Ann hidden
=> 3 0
getnumrecs
=> 3 1
modset Ann showemail 1
getnumrecs
=> 3 2
getset Ann showemail
=> 3 1
modlockset Cid pass 1
getlockset Cid pass
=> 3 1
modpriv Dan ban 1
getpriv Dan ban
=> 3 1
getnumrecs
=> 3 4
# privileges: 1 granted, -1 stored as 255 denied, anything else the group's
modgpriv Staff ban 7
modpriv Bob ban -1
getpriv Bob ban
=> 3 0
modpriv Bob ban 1
getpriv Bob ban
=> 3 1
modpriv Bob ban 0
getpriv Bob ban
=> 3 7
modgpriv Staff ban -1
getpriv Bob ban
=> 3 -1
modpriv Bob ban 256
getpriv Bob ban
=> 3 -1
getpriv Bob kick
=> 3 0
getpriv Nobody ban
=> 3 0
modpriv Bob ban
=> 0
# a member whose group is gone has no privilege and no group title
cleargroups
getpriv Bob ban
=> 3 0
modtitle Bob Own
modugroup Bob
getugroup Bob
=> 3
# everything but curnick and curaddress survives a save and reload
modcurnick Ann Annie
savedata
!unload 0
=> 1
!load
gettitle Bob
=> 3 Own
gettitletv Bob
=> 3 Tv
getpass Bob
=> 3 pw
getaddress Bob
=> 3 first
getnotes Bob
=> 3 a note 
getunick Bob
=> 3 Bobby
getemail Bob
=> 3 bob@example.org and more
getcurnick Bob
=> 3
getcuraddress Bob
=> 3
getcurnick Ann
=> 3
getuserbyunick bobby
=> 3 Bob
getlockset Bob email
=> 3 1
getset Ann showemail
=> 3 1
getlockset Cid pass
=> 3 1
getpriv Dan ban
=> 3 1
# bytes >= 128 in a text pass through unchanged
modinfo Bob \xC0\xE0 \xFF
getinfo Bob
=> 3 \xC0\xE0 \xFF
