NODEDIFF.A09    21504  01-09-23  Nodelist difference file for day 009        NOD
FSXNET.Z09       6016  01-09-23  fsxNet nodelist for day 009, with all zones,NET
 .                               regions, hubs and nodes                       .
LISTDIR.ZIP     40960  01-09-23  Lists the files of a BBS directory with     UTL
 .                               their descriptions, sorted by name, date or   .
 .                               size                                          .
